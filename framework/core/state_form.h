#pragma once
// How a processor's setState treats a stream that ends early or holds an unusable value.
// The processor's table gives it (Desc::kStateForm, see effect_state.h); its controller
// takes the same stream in the same form (framework/ui/controller.h), so that both keep the
// same values of a stream they refuse.

namespace qx {

enum class StateForm {
  FieldByField,  // each field applied after its read; stop at the first failure
  AllOrNothing,  // applied only when every field was read
};

}  // namespace qx
