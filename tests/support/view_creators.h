// The view creators an editor resolves its class names through, registered for as long as
// the object lives: one program can open editors of several plug-ins, and two plug-ins
// register different views under one name.
//   const auto registered = creators<DiagramClipViewCreator, qx::QXPushButtonViewCreator>();
#pragma once

#include <memory>
#include <tuple>

#include "vstgui/uidescription/uiviewfactory.h"

namespace qx::test {

class Creators {
 public:
  virtual ~Creators() = default;
};

template <class... C>
class CreatorsOf final : public Creators {
 public:
  ~CreatorsOf() override {
    std::apply([](const auto&... c) { (VSTGUI::UIViewFactory::unregisterViewCreator(c), ...); }, creators);
  }

 private:
  std::tuple<C...> creators;  // each registers itself when made
};

template <class... C>
std::unique_ptr<Creators> creators() {
  return std::make_unique<CreatorsOf<C...>>();
}

}  // namespace qx::test
