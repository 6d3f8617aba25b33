#include "pages/page.hpp"

namespace tarn {

Page::~Page() = default;

}  // namespace tarn
