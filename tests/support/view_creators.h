// View creators registered for as long as an object lives: an editor resolves its class
// names through the toolkit's registry, and two plug-ins register different views under
// one name, so a test that opens several plug-ins' editors registers each one's creators
// while its editor is open.
#pragma once

#include <tuple>

#include "vstgui/uidescription/uiviewfactory.h"

namespace qx::test {

class Creators {
 public:
  virtual ~Creators() = default;
};

// The creators C..., each registering itself when made and unregistered here.
template <class... C>
class CreatorsOf final : public Creators {
 public:
  ~CreatorsOf() override {
    std::apply([](const auto&... c) { (VSTGUI::UIViewFactory::unregisterViewCreator(c), ...); }, creators);
  }

 private:
  std::tuple<C...> creators;
};

}  // namespace qx::test
