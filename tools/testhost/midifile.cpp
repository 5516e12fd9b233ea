/*
 * Parses a Standard MIDI File into channel messages timed in seconds, and reads a file from disk
 * for that parse. A bounds-checked Reader walks the header and then each track chunk. A read past
 * the end does not stop the reader: it clears its ok flag and yields 0, so the parser checks ok
 * after a group of reads. Each track's messages get an absolute tick and a running file order. All
 * tracks are then stable-sorted by tick and converted to seconds in one pass, which applies tempo
 * events as it meets them and leaves them out of the output.
 */
#include "tools/testhost/midifile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qx::testhost {

namespace {
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;
  // Past the end this returns 0 and marks the reader failed, so later reads keep giving 0 instead
  // of touching memory.
  uint8_t byte() {
    if (p >= end) {
      ok = false;
      return 0;
    }
    return *p++;
  }
  // Big-endian unsigned integer of n bytes; n of 4 fills all 32 bits.
  uint32_t be(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | byte();
    return v;
  }
  // Seven bits per byte, with the high bit set on every byte but the last. Example: 0x81 0x00
  // gives 1, then (1 << 7) | 0 = 128.
  uint32_t vlq() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t b = byte();
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    ok = false;  // more than four bytes
    return v;
  }
  void skip(uint32_t n) {
    // The remaining length is compared with n before advancing, so an oversized length fails the
    // reader and cannot move p past end.
    if (static_cast<size_t>(end - p) < n) {
      ok = false;
      p = end;
    } else
      p += n;
  }
};

struct TickEvent {
  uint64_t tick;
  int order;  // file order, to keep simultaneous events stable
  bool tempo;
  uint32_t usPerQuarter;
  MidiMessage msg;
};
}  // namespace

bool parseMidiFile(const std::vector<uint8_t>& bytes, std::vector<MidiMessage>& out, std::string& error) {
  out.clear();
  Reader r{bytes.data(), bytes.data() + bytes.size()};
  // 14 bytes is the smallest header chunk: a 4-byte ID, a 4-byte length and 6 bytes of data.
  if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) {
    error = "not a standard MIDI file";
    return false;
  }
  r.skip(4);
  const uint32_t headerLen = r.be(4);
  const uint32_t format = r.be(2);
  const uint32_t tracks = r.be(2);
  const uint32_t division = r.be(2);
  if (!r.ok || headerLen < 6 || format > 1 || division == 0) {
    error = format > 1 ? "MIDI file format 2 is not supported" : "bad MIDI file header";
    return false;
  }
  // A header longer than 6 bytes has its extra bytes skipped.
  r.skip(headerLen - 6);
  std::vector<TickEvent> events;
  int order = 0;
  for (uint32_t t = 0; t < tracks && r.ok; ++t) {
    // Skip chunks that are not tracks.
    while (r.ok && r.p + 8 <= r.end && std::memcmp(r.p, "MTrk", 4) != 0) {
      r.skip(4);
      r.skip(r.be(4));
    }
    // When no further track chunk is found, the remaining declared tracks are ignored and what was
    // already parsed is kept.
    if (r.p + 8 > r.end) break;
    r.skip(4);
    const uint32_t len = r.be(4);
    // The track reader is clamped to the bytes that remain. A declared length larger than the file
    // then runs tr to the end, and it is reported as truncated.
    Reader tr{r.p, r.p + std::min<size_t>(len, static_cast<size_t>(r.end - r.p))};
    r.skip(len);
    uint64_t tick = 0;
    // 0 means no running status yet, so a leading data byte is an error.
    uint8_t running = 0;
    while (tr.ok && tr.p < tr.end) {
      tick += tr.vlq();
      uint8_t status = tr.byte();
      if (status == 0xFF) {
        const uint8_t type = tr.byte();
        const uint32_t n = tr.vlq();
        // A tempo event with its 3-byte length gives microseconds per quarter note. The
        // end-of-track event (0x2F) stops this track.
        if (type == 0x51 && n == 3)
          events.push_back({tick, order++, true, tr.be(3), {}});
        else {
          tr.skip(n);
          if (type == 0x2F) break;
        }
        continue;
      }
      // SysEx and escape events are skipped by their length and leave running status unchanged.
      if (status == 0xF0 || status == 0xF7) {
        tr.skip(tr.vlq());
        continue;
      }
      uint8_t d1;
      if (status < 0x80) {
        if (!running) {
          error = "data byte without a status";
          return false;
        }
        d1 = status;
        status = running;
      } else {
        running = status;
        d1 = tr.byte();
      }
      const uint8_t kind = status & 0xF0;
      // Program change and channel pressure carry one data byte; the others carry two.
      const uint8_t d2 = (kind == 0xC0 || kind == 0xD0) ? 0 : tr.byte();
      if (tr.ok)
        events.push_back(
            {tick, order++, false, 0, {0, status, static_cast<uint8_t>(d1 & 0x7F), static_cast<uint8_t>(d2 & 0x7F)}});
    }
    if (!tr.ok) {
      error = "truncated MIDI track";
      return false;
    }
  }
  // Stable sorting keeps file order among equal ticks, so a tempo change and notes at the same
  // tick stay in their file order.
  std::stable_sort(events.begin(), events.end(),
                   [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
  // Ticks to seconds through the tempo map (120 bpm until the first tempo event).
  const bool smpte = (division & 0x8000) != 0;
  // In SMPTE time, the high byte is the negative frame rate and the low byte is ticks per frame.
  // Example: 0xE728 gives (256 - 231) * 40 = 1000 ticks per second.
  const double ticksPerSecondSmpte = smpte ? (256 - (division >> 8)) * static_cast<double>(division & 0xFF) : 0;
  double usPerQuarter = 500000;
  double seconds = 0;
  uint64_t lastTick = 0;
  for (auto& e : events) {
    const double dt = static_cast<double>(e.tick - lastTick);
    // A delta is timed with the tempo in force before this event. Example: 500000 µs per quarter
    // and a division of 480 make 960 ticks equal to 1.0 s.
    seconds += smpte ? dt / ticksPerSecondSmpte : dt * usPerQuarter / 1e6 / division;
    lastTick = e.tick;
    if (e.tempo) {
      // A tempo of 0 is ignored and the previous tempo stays in force.
      if (e.usPerQuarter > 0) usPerQuarter = e.usPerQuarter;
      continue;
    }
    e.msg.seconds = seconds;
    out.push_back(e.msg);
  }
  return true;
}

bool readMidiFile(const std::string& path, std::vector<MidiMessage>& out, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return parseMidiFile(bytes, out, error);
}

}  // namespace qx::testhost
