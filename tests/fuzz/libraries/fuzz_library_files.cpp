// Arbitrary bytes as macro.bin and gun.bin and as item and folder files to import, all in memory,
// then listed as tarnctl lists them and copied into buttons: nothing may crash, refused imports
// change nothing, and what an import adds follows the library's rules (names of 1..49
// characters, unique in their folder; counts within their limits).

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "guns/gun_library.hpp"
#include "macros/macro_library.hpp"
#include "show_format.hpp"
#include "stretch.hpp"
#include "workspace.hpp"

using namespace tarn;
using tarn::fuzz::stretch;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::size_t item_count(ConstView v) {
  if (v.bytes().size() == mac::kSize) return v.get(mac::action_count);
  return v.get(gunrec::bullet_count);
}
std::size_t count_limit(ConstView v) { return v.bytes().size() == mac::kSize ? mac::kMaxActions : gunrec::kMaxBullets; }

// Every item of `folder` has a name of 1..49 characters, unique in the folder, and counts within
// their limits.
template <typename Library>
void check_folder(const Library& library, std::u16string_view folder) {
  const auto items = library.items(folder);
  for (std::size_t a = 0; a < items.size(); ++a) {
    const std::u16string name = library.name_of(items[a]);
    check(!name.empty() && name.size() <= kNameMaxChars);
    check(item_count(library.at(static_cast<long long>(items[a]))->view()) <=
          count_limit(library.at(static_cast<long long>(items[a]))->view()));
    for (std::size_t b = a + 1; b < items.size(); ++b) check(!names_equal(name, library.name_of(items[b])));
  }
}

template <typename Library>
void exercise_library(Library& library, const std::vector<std::uint8_t>& bytes, std::vector<ConfigRecord>& configs) {
  using Record = typename Library::Record;
  check(library.load_from(bytes));
  check(library.size() == (bytes.size() + Record::kSize - 1) / Record::kSize);
  check(library.warnings().empty() == (bytes.size() % Record::kSize == 0));
  for (std::size_t i = 0; i < library.size(); ++i) {
    (void)library.folder_of(i);
    (void)library.name_of(i);
  }

  const auto before = library.records();
  const auto folders = library.folders();
  std::optional<std::u16string> into;
  if (!folders.empty()) into = library.folder_of(folders.front());
  const Imported one = into ? library.import_item(bytes, u"import", std::u16string_view(*into))
                            : library.import_item(bytes, u"import", std::nullopt);
  if (bytes.size() < Record::kSize) check(!one.ok() && library.records() == before);
  if (one.ok()) {
    check(library.is_item(one.item));
    check(library.size() == before.size() + one.count);
    const std::u16string name = library.name_of(one.item);
    check(!name.empty() && name.size() <= kNameMaxChars);
    check(item_count(library.at(static_cast<long long>(one.item))->view()) <=
          count_limit(library.at(static_cast<long long>(one.item))->view()));
  }

  const auto middle = library.records();
  const Imported all = library.import_folder(bytes, u"folder");
  const bool whole = !bytes.empty() && bytes.size() % Record::kSize == 0;
  check(all.ok() == whole);
  if (!all.ok()) check(library.records() == middle);
  if (all.ok()) {
    check(library.find_folder(all.folder).has_value());
    check_folder(library, all.folder);
  }

  // Copies into buttons, then both refreshes, on whatever the records hold.
  for (long long i = -1; i <= static_cast<long long>(library.size()); ++i) {
    View b = configs[0].profile(static_cast<std::size_t>(i + 1) % 5).button(static_cast<std::size_t>(i + 1) % 16);
    assign_item(b, static_cast<std::size_t>(i + 1) % 16, library, static_cast<std::int32_t>(i));
    (void)b.get(btn::item_name);
    (void)b.get(btn::item_folder);
  }
  refresh_copies(configs, library, 0, 0, CopyRefresh::edited);
  refresh_copies(configs, library, 1, 0, CopyRefresh::deleted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t how = data[0];
  ++data;
  --size;

  static std::vector<ConfigRecord> configs(1);
  // In memory: its libraries have no files. Kept between runs, since its configuration records
  // are large; every run loads its libraries afresh.
  static cli::Workspace ws;
  exercise_library(ws.macros, stretch(data, size, how, mac::kSize), configs);
  exercise_library(ws.guns, stretch(data, size, how, gunrec::kSize), configs);

  // The list as tarnctl prints it: no control character gets out of a name.
  std::ostringstream out;
  cli::print_list(cli::list_json(ws), out);
  for (char c : out.str()) check(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F));
  return 0;
}
