// Arbitrary bytes as the button copies the macro and gun stream encoders read: whatever the
// counts and actions say, the encoders stay inside the copy and the streams keep their shape.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "guns/gun_stream.hpp"
#include "macros/macro_stream.hpp"
#include "store/functions.hpp"
#include "stretch.hpp"

using namespace tarn;
using tarn::fuzz::stretch;

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t how = data[0];
  ++data;
  --size;
  static ConfigRecord config;

  // The encoders on a button copy made of the input.
  FixedRecord<btn::kSize> button(ConstBytes(stretch(data, size, how | 0x20, btn::kSize)));
  const auto blocks = macro_blocks(button.view(), 11);
  check(!blocks.empty() && blocks.size() <= 14);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    check(blocks[k].number == 11 + static_cast<int>(k));
    check(blocks[k].bytes[0] == 0);
  }
  const auto guns = gun_blocks(button.view(), how % kGunSlots);
  check(guns[0].bytes[0] == 0 && guns[0].bytes[1] == 1);

  // The upload walk over a configuration whose buttons all carry this copy.
  for (std::size_t p = 0; p < cfg::kProfiles; ++p)
    for (std::size_t b = 0; b < prof::kButtons; ++b) {
      View v = config.profile(p).button(b);
      std::copy(button.bytes().begin(), button.bytes().end(), v.bytes().begin());
      if (how & 0x80) v.set(btn::function_code, fn::kMacro);
    }
  const MacroUpload up = upload_macros(config);
  for (std::size_t k = 0; k < up.placements.size(); ++k) {
    const int block = up.placements[k].device_block;
    check(block >= 11 && (block <= kLastMacroStartBlock || k + 1 == up.placements.size()));
  }
  for (std::size_t k = 1; k < up.blocks.size(); ++k) check(up.blocks[k].number == up.blocks[k - 1].number + 1);
  return 0;
}
