#include "dsp/feedback_bank.h"

#include "dsp/buffer.h"

namespace {
// Fixed sample counts that do not depend on the sample rate; entry k is the length of line k.
constexpr std::int32_t kLengths[kFeedbackBankLines] = {1896, 2337, 2601, 2955, 3219, 3484, 3925, 4277};
}

DspResult bank_init(FeedbackBank* bank) {
  if (bank == nullptr) return kDspNoRecord;
  // A bank processed before its first bank_set runs without feedback, never on
  // whatever the record's memory held.
  bank->feedback = 0.0f;
  bank->cross = 0.0f;
  for (int k = 0; k < kFeedbackBankLines; ++k) {
    float* p = qx_dsp_detail::alloc_cleared(kLengths[k]);
    if (p == nullptr) {
      // Give back what this call obtained; the bank then holds no line.
      for (int j = 0; j < k; ++j) qx_dsp_detail::release(bank->data[j]);
      for (int j = 0; j < kFeedbackBankLines; ++j) {
        bank->data[j] = bank->start[j] = bank->end[j] = bank->position[j] = nullptr;
        bank->length[j] = 0;
      }
      return kDspNoMemory;
    }
    bank->data[k] = bank->start[k] = bank->position[k] = p;
    bank->length[k] = kLengths[k];
    bank->end[k] = p + kLengths[k];
  }
  return kDspOk;
}

DspResult bank_set(FeedbackBank* bank, float feedback, float cross) {
  if (bank == nullptr) return kDspNoRecord;
  // A value outside [0, 1], NaN included because both comparisons fail, keeps the previous
  // setting.
  if (feedback >= 0.0f && feedback <= 1.0f) bank->feedback = feedback;
  if (cross >= 0.0f && cross <= 1.0f) bank->cross = cross;
  return kDspOk;
}

DspResult bank_reset(FeedbackBank* bank) {
  if (bank == nullptr) return kDspNoRecord;
  for (int k = 0; k < kFeedbackBankLines; ++k) {
    // Lines without a buffer are skipped; the others get their pointers rebuilt from data and
    // length.
    if (bank->data[k] == nullptr) continue;
    bank->start[k] = bank->position[k] = bank->data[k];
    bank->end[k] = bank->data[k] + bank->length[k];
    qx_dsp_detail::clear(bank->data[k], bank->length[k]);
  }
  return kDspOk;
}

DspResult bank_process(FeedbackBank* bank, float* out, const float* in, std::int32_t count) {
  if (bank == nullptr) return kDspNoRecord;
  if (count <= 0) return kDspOk;
  for (int k = 0; k < 4; ++k)
    if (bank->data[k] == nullptr || bank->length[k] < 1) return kDspNoBuffer;
  if (out == nullptr || in == nullptr) return kDspNoBuffer;
  const float fb = bank->feedback, cr = bank->cross;
  float* p0 = bank->position[0];
  float* p1 = bank->position[1];
  float* p2 = bank->position[2];
  float* p3 = bank->position[3];
  float* const s0 = bank->start[0];
  float* const s1 = bank->start[1];
  float* const s2 = bank->start[2];
  float* const s3 = bank->start[3];
  float* const e0 = bank->end[0];
  float* const e1 = bank->end[1];
  float* const e2 = bank->end[2];
  float* const e3 = bank->end[3];
  for (std::int32_t i = 0; i < count; ++i) {
    const float v = in[i];
    const float d0 = *p0, d1 = *p1, d2 = *p2, d3 = *p3;
    // The output is half the sum of the four slots, all read before any write. For example, all
    // four at 1 give x = 2; with fb 0.5, cr 1 and input 0, each line then stores 0.5 - 2 = -1.5.
    const float x = 0.5f * (((d0 + d1) + d2) + d3);
    const float xc = x * cr;
    *p0 = d0 * fb + v - xc;
    if (++p0 >= e0) p0 = s0;
    *p1 = d1 * fb + v - xc;
    if (++p1 >= e1) p1 = s1;
    *p2 = d2 * fb + v - xc;
    if (++p2 >= e2) p2 = s2;
    *p3 = d3 * fb + v - xc;
    if (++p3 >= e3) p3 = s3;
    out[i] = x;
  }
  bank->position[0] = p0;
  bank->position[1] = p1;
  bank->position[2] = p2;
  bank->position[3] = p3;
  return kDspOk;
}

DspResult bank_free(FeedbackBank* bank) {
  if (bank == nullptr) return kDspNoRecord;
  for (int k = 0; k < kFeedbackBankLines; ++k) {
    qx_dsp_detail::release(bank->data[k]);
    bank->data[k] = bank->start[k] = bank->end[k] = bank->position[k] = nullptr;
    bank->length[k] = 0;
  }
  return kDspOk;
}
