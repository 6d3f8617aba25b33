#pragma once
// Report descriptors of the layouts a mouse may show, written item by item as the HID
// specification encodes them (prefix byte: tag << 4 | type << 2 | size). tarn-uhid-mouse presents
// them to the kernel; the hid transport's tests parse and choose from them.

#include <cstdint>
#include <vector>

namespace tarn::emu {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Report ID n (0: none).
inline Bytes report_id(std::uint8_t n) { return n ? Bytes{0x85, n} : Bytes{}; }

// `count` bytes of a vendor usage as input, output or feature (0x81, 0x91, 0xB1 with Data,Var,Abs).
inline Bytes vendor_bytes(std::uint8_t main_item, std::uint8_t count) {
  return {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, count, 0x09, 0x01, main_item, 0x02};
}
inline Bytes input(std::uint8_t count) { return vendor_bytes(0x81, count); }
inline Bytes output(std::uint8_t count) { return vendor_bytes(0x91, count); }
inline Bytes feature(std::uint8_t count) { return vendor_bytes(0xB1, count); }

// Usage Page (Vendor 0xFF00), Usage 1, Collection (Application) ... End Collection.
inline Bytes vendor_collection(const Bytes& body) {
  return Bytes{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01} + body + Bytes{0xC0};
}

// A mouse after the boot mouse example of the HID specification's appendix, with five buttons
// and a wheel, under report ID `id` (0: none).
inline Bytes mouse_collection(std::uint8_t id) {
  return Bytes{0x05, 0x01, 0x09, 0x02, 0xA1, 0x01} + report_id(id) +
         Bytes{0x09, 0x01, 0xA1, 0x00,                                      // Usage (Pointer), Collection (Physical)
               0x05, 0x09, 0x19, 0x01, 0x29, 0x05,                          // Usage Page (Button), Usage Min 1, Max 5
               0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02,  // 5 buttons
               0x95, 0x01, 0x75, 0x03, 0x81, 0x01,                          // 3 bits padding (Constant)
               0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38,              // X, Y, Wheel
               0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06,  // relative
               0xC0, 0xC0};
}

// A boot keyboard (Generic Desktop, Keyboard): 8-byte input, 1-byte LED output, and an 8-byte
// feature report of its own that is not the mouse's configuration.
inline Bytes keyboard_collection() {
  return Bytes{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75,
               0x01, 0x95, 0x08, 0x81, 0x02,                                            // mods
               0x95, 0x01, 0x75, 0x08, 0x81, 0x01,                                      // reserved
               0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,  // LEDs
               0x95, 0x01, 0x75, 0x03, 0x91, 0x01,                                      // LED padding
               0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,  // keys
               0x06, 0x00, 0xFF, 0x09, 0x20, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0xB1, 0x02, 0xC0};
}

// (a) one vendor collection without report IDs.
inline Bytes layout_a() { return vendor_collection(feature(8) + output(64) + input(8)); }
// (b) a mouse collection (ID 1) and a vendor collection: feature ID 5, output ID 6, input ID 7.
inline Bytes layout_b() {
  return mouse_collection(1) +
         vendor_collection(report_id(5) + feature(8) + report_id(6) + output(64) + report_id(7) + input(8));
}
// (c) two devices: the feature report (and the events) on one, the output report (ID 2) on the other.
inline Bytes layout_c_feature() { return vendor_collection(feature(8) + input(8)); }
inline Bytes layout_c_output() { return vendor_collection(report_id(2) + output(64)); }
// (d) a keyboard device with an 8-byte feature report beside the vendor device of layout (a).
inline Bytes layout_d_keyboard() { return keyboard_collection(); }
// Not a descriptor: a collection cut short in its Usage Page item.
inline Bytes unparsable() { return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x06, 0x00}; }

}  // namespace tarn::emu
