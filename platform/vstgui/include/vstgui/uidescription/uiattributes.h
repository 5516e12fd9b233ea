// Attributes of one element of a UI description.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vstgui/lib/vstguibase.h"

namespace VSTGUI {

// Entries live in a std::map, so begin() and end() walk the names in sorted order, and setting an
// existing name overwrites its value.
class UIAttributes {
 public:
  using Map = std::map<std::string, std::string>;

  bool hasAttribute(const std::string& name) const { return map.count(name) != 0; }
  // Points into the map entry itself, so the pointer stays usable until that name is removed; null
  // when the name is absent.
  const std::string* getAttributeValue(const std::string& name) const;
  void setAttribute(const std::string& name, const std::string& value) { map[name] = value; }
  void removeAttribute(const std::string& name) { map.erase(name); }

  // Typed readers: false (and `value` untouched) when missing or malformed.
  bool getBooleanAttribute(const std::string& name, bool& value) const;
  // Also accepts a decimal number, truncated toward zero: "2.7" reads as 2.
  bool getIntegerAttribute(const std::string& name, int32& value) const;
  bool getDoubleAttribute(const std::string& name, double& value) const;
  bool getPointAttribute(const std::string& name, CPoint& value) const;
  bool getRectAttribute(const std::string& name, CRect& value) const;
  // Splits the value at every comma and trims each piece, so "a, ,b" gives three entries, the
  // middle one empty.
  bool getStringArrayAttribute(const std::string& name, std::vector<std::string>& values) const;

  const Map& getMap() const { return map; }
  Map::const_iterator begin() const { return map.begin(); }
  Map::const_iterator end() const { return map.end(); }

  static bool stringToPoint(const std::string& text, CPoint& p);
  static bool stringToDouble(const std::string& text, double& d);
  static bool stringToInteger(const std::string& text, int32& i);
  static bool stringToBool(const std::string& text, bool& b);

 private:
  Map map;
};

}  // namespace VSTGUI
