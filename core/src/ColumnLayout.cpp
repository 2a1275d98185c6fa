#include "tvl/ColumnLayout.h"

#include <algorithm>

#include "tvl/EntryPresentation.h"

namespace tvl {

std::array<int, 3> ShareOutColumns(int width, int actionNeed) {
  width = std::max(width, 0);
  const int action = std::clamp(actionNeed, 0, width * 2 / 5);
  const int rest = width - action;
  return {action, rest / 2, rest - rest / 2};
}

const std::vector<std::string_view>& WidestActionTexts() {
  static const std::vector<std::string_view> texts = [] {
    std::vector<std::string_view> v(FixedActionTexts().begin(), FixedActionTexts().end());
    v.push_back(UnknownKindWidestText);
    return v;
  }();
  return texts;
}

}  // namespace tvl
