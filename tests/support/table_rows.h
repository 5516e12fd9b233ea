// A table of records with a `name` (a row per plug-in, mostly) as the parameters of a
// value-parameterised test: a pointer per row, each instance named by its row.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qx::test {

template <class Row, std::size_t N>
std::vector<const Row*> row_pointers(const Row (&table)[N]) {
  std::vector<const Row*> rows;
  rows.reserve(N);
  for (const Row& r : table) rows.push_back(&r);
  return rows;
}

// The name of an instance: its row's name.
struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<const Row*>& info) const {
    return info.param->name;
  }
};

}  // namespace qx::test
