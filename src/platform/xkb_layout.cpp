#include "platform/xkb_layout.hpp"

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace tarn {

namespace {

struct ContextDeleter {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapDeleter {
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

Context make_context() { return Context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)); }

std::uint32_t sym_at(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t group, xkb_level_index_t level) {
  const xkb_keysym_t* syms = nullptr;
  const int n = xkb_keymap_key_get_syms_by_level(keymap, key, group, level, &syms);
  return n >= 1 && syms ? syms[0] : 0;
}

KeycodeTableLookup::Table table_of(xkb_keymap* keymap, std::uint32_t wanted_group) {
  return build_virtual_key_table([&](std::uint32_t key) {
    KeyReport r;
    if (key < xkb_keymap_min_keycode(keymap) || key > xkb_keymap_max_keycode(keymap)) return r;
    const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(keymap, key);
    if (groups == 0) return r;
    // A key with fewer groups than the keymap wraps, as XKB does by default.
    const xkb_layout_index_t group = wanted_group % groups;
    r.keysym = sym_at(keymap, key, group, 0);
    if (xkb_keymap_num_levels_for_key(keymap, key, group) > 1) r.shifted_keysym = sym_at(keymap, key, group, 1);
    r.scan_code = scan_code_of_keycode(key);
    return r;
  });
}

}  // namespace

std::optional<KeycodeTableLookup::Table> virtual_keys_of_keymap(std::string_view keymap_text, std::uint32_t group) {
  Context context = make_context();
  if (!context) return std::nullopt;
  // The compositor's text may end in a NUL; libxkbcommon takes the length without it.
  while (!keymap_text.empty() && keymap_text.back() == '\0') keymap_text.remove_suffix(1);
  Keymap keymap(xkb_keymap_new_from_buffer(context.get(), keymap_text.data(), keymap_text.size(),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return std::nullopt;
  return table_of(keymap.get(), group);
}

std::optional<KeycodeTableLookup::Table> virtual_keys_of_layout(const XkbNames& names, std::uint32_t group) {
  Context context = make_context();
  if (!context) return std::nullopt;
  auto or_null = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  const xkb_rule_names rmlvo{or_null(names.rules), or_null(names.model), or_null(names.layout), or_null(names.variant),
                             or_null(names.options)};
  Keymap keymap(xkb_keymap_new_from_names(context.get(), &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return std::nullopt;
  return table_of(keymap.get(), group);
}

}  // namespace tarn
