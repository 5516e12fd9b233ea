/*
 * Holds the fixed identity of each plug-in in the suite as constexpr PluginIdentity records, one
 * per plug-in. Each record carries the class names, the subcategory text, the four FUID words of
 * the processor and of the controller, and the VST2 ID that fourcc builds at compile time. kSuite
 * lists pointers to all eleven records, so code that walks the suite reads the same objects that
 * single plug-ins name through ids::. Nothing here changes at run time; every value is a
 * compile-time constant.
 */
#pragma once
// Identity of each plug-in of the suite: name, factory texts, class IDs and VST2 ID.
#include <array>
#include <cstdint>

namespace qx {

// A plain aggregate of constants whose strings point at literals with static storage, so a record
// can be copied or referenced freely. VST3 hosts identify each class by its FUID, so changing one
// of these words makes projects that saved the old value lose the plug-in.
struct PluginIdentity {
  const char* name;            // class name of the processor, e.g. "QXAmp"
  const char* controllerName;  // class name of the controller, e.g. "QXAmpController"
  const char* subCategories;   // processor class only
  uint32_t processor[4];       // the four words given to FUID(l1, l2, l3, l4)
  uint32_t controller[4];
  uint32_t vst2Id;  // four characters, the first in the most significant byte
};

// "QXAM" -> 'Q' << 24 | 'X' << 16 | 'A' << 8 | 'M'
constexpr uint32_t fourcc(const char (&s)[5]) {
  // Each character goes through uint8_t first. Plain char may be signed, and a character above
  // 0x7F would otherwise widen with its sign and set every higher bit of the result. Worked:
  // "QXAM" gives 0x51 << 24 | 0x58 << 16 | 0x41 << 8 | 0x4D = 0x5158414D. Only the first four
  // characters are read; the fifth array element is the literal's terminator.
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// The parameter ID of "Bypass" in every effect, the processor's and the controller's alike.
inline constexpr uint32_t kBypassId = 100;

// Subcategory texts in the VST3 form of main category, '|', subcategory; each identity points at
// one of these rather than holding its own copy.
inline constexpr const char* kSubDistortion = "Fx|Distortion";
inline constexpr const char* kSubDelay = "Fx|Delay";
inline constexpr const char* kSubReverb = "Fx|Reverb";
inline constexpr const char* kSubDynamics = "Fx|Dynamics";
// Used only by QXDrums, the suite's single instrument; every other identity has an Fx category.
inline constexpr const char* kSubSynth = "Instrument|Synth";

namespace ids {
// The bass amp and the exciter have IDs of their own: a VST2 host keeps only the first
// of several modules that share one ID.
inline constexpr PluginIdentity QXAmp{"QXAmp",
                                      "QXAmpController",
                                      kSubDistortion,
                                      {0x49C9CA48, 0x233E43B3, 0x9DE4F813, 0x795C68AC},
                                      {0xFF458E30, 0x614B4C2A, 0x845CEB2F, 0x5C1EADD5},
                                      fourcc("QXAM")};
// Shares QXAmp's distortion subcategory but has class IDs and a VST2 ID of its own; across the
// eleven records no two VST2 IDs are equal.
inline constexpr PluginIdentity QXBass{"QXBass",
                                       "QXBassController",
                                       kSubDistortion,
                                       {0x5E280855, 0xCA59469B, 0xB5EE4541, 0xAA2784A5},
                                       {0xA8E009C4, 0xD8474BFF, 0xBA5A721C, 0x899FCF4D},
                                       fourcc("QXBS")};
inline constexpr PluginIdentity QXExiter{"QXExiter",
                                         "QXExiterController",
                                         kSubDistortion,
                                         {0xC3E1EB52, 0x58EB4078, 0xB9BE0A41, 0x7CD8F8D6},
                                         {0xF3147F1E, 0x84134705, 0xAE81AD15, 0xCB2D0586},
                                         fourcc("QXEX")};
inline constexpr PluginIdentity QXDelay{"QXDelay",
                                        "QXDelayController",
                                        kSubDelay,
                                        {0xE3FF1F5D, 0x623346FC, 0x9F3B7DA0, 0x3D965DB2},
                                        {0x942E5BCC, 0xD3F44427, 0x88DD6CAD, 0xE947F505},
                                        fourcc("QXDL")};
inline constexpr PluginIdentity QXReverb{"QXReverb",
                                         "QXReverbController",
                                         kSubReverb,
                                         {0x5670840C, 0x6DE542D9, 0xAF852B1B, 0xDBF8F5DD},
                                         {0x4A8CFDE8, 0x81354F6A, 0x93355BCE, 0x24AE5C77},
                                         fourcc("QXRV")};
// The compressor and the limiter below share the dynamics subcategory and nothing else.
inline constexpr PluginIdentity QXCompress{"QXCompress",
                                           "QXCompressController",
                                           kSubDynamics,
                                           {0x8702FB51, 0xAAF54FF3, 0x8091AFF2, 0xBE150739},
                                           {0xF39CD90C, 0x72CE4BEC, 0x8312F5ED, 0x8C2A0A12},
                                           fourcc("QXCM")};
inline constexpr PluginIdentity QXLimit{"QXLimit",
                                        "QXLimitController",
                                        kSubDynamics,
                                        {0x0C4C0A4C, 0x92934D30, 0x9286C3A2, 0x98823E7F},
                                        {0x83FCC14B, 0x064448C7, 0x9DFBDC76, 0x45987807},
                                        fourcc("QXLM")};
inline constexpr PluginIdentity QXSaturate{"QXSaturate",
                                           "QXSaturateController",
                                           kSubDistortion,
                                           {0xE706765C, 0x5BDA41D7, 0x951BACC0, 0xBFF7484E},
                                           {0x0E55BD1B, 0xB24449DC, 0xB2A53CC7, 0x4EA06C31},
                                           fourcc("QXST")};
inline constexpr PluginIdentity QXClip{"QXClip",
                                       "QXClipController",
                                       kSubDistortion,
                                       {0x8080FC12, 0xEE5A4C24, 0x9BD1A8F7, 0x54B58E92},
                                       {0x6DFADEA7, 0x5CD04683, 0x88C9245C, 0xBAE8B29F},
                                       fourcc("QXCL")};
// The VST2 ID text need not follow the class name: here it is "QXBC", which fourcc turns into
// 0x51584243.
inline constexpr PluginIdentity QX4BandClip{"QX4BandClip",
                                            "QX4BandClipController",
                                            kSubDistortion,
                                            {0x0E4EB2D8, 0x6264467B, 0xB8A7C0E1, 0x04D0D197},
                                            {0x67E71F01, 0x114843FA, 0x9557663A, 0x9683DF20},
                                            fourcc("QXBC")};
inline constexpr PluginIdentity QXDrums{"QXDrums",
                                        "QXDrumsController",
                                        kSubSynth,
                                        {0xE156CD7A, 0x821F4A40, 0x924425E8, 0x2CC113BE},
                                        {0x92728F3F, 0x77A9490F, 0xB52646B4, 0x97F1FF7B},
                                        fourcc("QXDR")};
}  // namespace ids

// Every plug-in of the suite, in the order of its subsystems.
inline constexpr std::array<const PluginIdentity*, 11> kSuite = {
    &ids::QXAmp,   &ids::QXBass,     &ids::QXExiter, &ids::QXDelay,     &ids::QXReverb, &ids::QXCompress,
    &ids::QXLimit, &ids::QXSaturate, &ids::QXClip,   &ids::QX4BandClip, &ids::QXDrums};

}  // namespace qx
