/*
 * Walks a HID report descriptor one item at a time and keeps only what shapes reports: the global
 * usage page, report size, report count and report ID, plus a stack for Push and Pop. From these
 * it records each top-level collection's usage page and usage, and each report's total bit length
 * by kind and ID. A report belongs to the last top-level collection seen when its first field
 * appears, and later fields with the same kind and ID add their bits to it. Any malformed input
 * stops the walk through `fail`, which adds the byte offset. Bounds on nesting, pushes and lengths
 * stop a malformed descriptor from growing the result without limit.
 */
#include "transport/report_descriptor.hpp"

#include <algorithm>

namespace tarn {

// A value outside the three enumerators falls through the switch and prints as "?".
const char* report_kind_name(ReportKind kind) {
  switch (kind) {
    case ReportKind::input:
      return "input";
    case ReportKind::output:
      return "output";
    case ReportKind::feature:
      return "feature";
  }
  return "?";
}

namespace {

// Item types and the tags this reader acts on.
constexpr unsigned kTypeMain = 0, kTypeGlobal = 1, kTypeLocal = 2;
constexpr unsigned kMainInput = 0x8, kMainOutput = 0x9, kMainCollection = 0xA, kMainFeature = 0xB,
                   kMainEndCollection = 0xC;
constexpr unsigned kGlobalUsagePage = 0x0, kGlobalReportSize = 0x7, kGlobalReportId = 0x8, kGlobalReportCount = 0x9,
                   kGlobalPush = 0xA, kGlobalPop = 0xB;
constexpr unsigned kLocalUsage = 0x0;
// A long item is the 0xFE prefix, a data-size byte and a tag byte, then that many data bytes; it
// is skipped whole, so FE 02 xx plus two bytes moves `at` on by 5.
constexpr std::uint8_t kLongItem = 0xFE;
// Deeper nesting than this is no device's; the bound keeps a hostile descriptor small.
constexpr std::size_t kMaxDepth = 32;

// Push copies this whole set onto `pushed` and Pop restores it, so a Pop undoes every global
// change made since its Push.
struct Globals {
  unsigned usage_page = 0;
  std::uint64_t report_size = 0;
  std::uint64_t report_count = 0;
  unsigned report_id = 0;
};

}  // namespace

std::optional<ReportDescriptor> parse_report_descriptor(const std::uint8_t* bytes, std::size_t length,
                                                        std::string* error) {
  std::size_t at = 0;
  // `at` still points at the start of the failing item, so the message names where that item
  // begins.
  auto fail = [&](const std::string& why) -> std::optional<ReportDescriptor> {
    if (error) *error = why + " at byte " + std::to_string(at);
    return std::nullopt;
  };
  if (length == 0) {
    if (error) *error = "an empty descriptor";
    return std::nullopt;
  }
  if (length > kMaxDescriptorBytes) return fail("longer than " + std::to_string(kMaxDescriptorBytes) + " bytes");

  ReportDescriptor out;
  Globals globals;
  std::vector<Globals> pushed;
  std::size_t depth = 0;
  bool have_usage = false;  // a Usage since the last main item
  unsigned usage = 0, usage_page_of_usage = 0;
  bool extended_usage = false;
  bool unnumbered_field = false;  // a field was declared before any report ID

  while (at < length) {
    const std::uint8_t prefix = bytes[at];
    if (prefix == kLongItem) {
      // The header needs three bytes. Once that is known, `length - at - 3` cannot underflow when
      // it is compared with the data size.
      if (length - at < 3) return fail("a truncated long item");
      const std::size_t size = bytes[at + 1];
      if (length - at - 3 < size) return fail("a truncated long item");
      at += 3 + size;
      continue;
    }
    // The low two bits give the data size, with code 3 meaning 4 bytes. For example, 0x75 has size
    // 1, type 1 (global) and tag 7 (Report Size), so 0x75 0x08 sets the report size to 8.
    const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    const unsigned type = (prefix >> 2) & 3;
    const unsigned tag = prefix >> 4;
    if (length - at - 1 < size) return fail("a truncated item");
    std::uint32_t value = 0;
    // Data is little-endian and is not sign-extended; the tags acted on here only take unsigned
    // values.
    for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(bytes[at + 1 + i]) << (8 * i);

    if (type == kTypeMain) {
      switch (tag) {
        case kMainCollection:
          // Only top-level collections are recorded; nested ones only deepen. A 4-byte usage's own
          // page beats the global page, so Usage Page 0xFF00, Usage 0x01, Collection gives
          // {0xFF00, 1}.
          if (depth == 0) {
            HidCollection c;
            c.usage_page = extended_usage ? usage_page_of_usage : globals.usage_page;
            c.usage = have_usage ? usage : 0;
            out.collections.push_back(c);
          }
          if (++depth > kMaxDepth) return fail("collections nested deeper than " + std::to_string(kMaxDepth));
          break;
        case kMainEndCollection:
          if (depth == 0) return fail("an end of collection without a collection");
          --depth;
          break;
        case kMainInput:
        case kMainOutput:
        case kMainFeature: {
          if (depth == 0) return fail("a report field outside any collection");
          // A descriptor numbers either every report or none: an unnumbered field after an ID
          // fails here, and an ID after an unnumbered field fails at the Report ID item.
          if (globals.report_id == 0) {
            if (out.numbered) return fail("a report without an ID in a descriptor that numbers its reports");
            unnumbered_field = true;
          }
          const ReportKind kind = tag == kMainInput    ? ReportKind::input
                                  : tag == kMainOutput ? ReportKind::output
                                                       : ReportKind::feature;
          // Both factors come from 32-bit item values, so their product fits in 64 bits. For
          // example, size 8 times count 64 is 512 bits, which is 64 bytes.
          const std::uint64_t bits = globals.report_size * globals.report_count;
          constexpr std::uint64_t max_bits = kMaxReportBytes * 8;
          // An input report and a feature report with the same ID stay separate entries, because
          // both the kind and the ID must match.
          auto it = std::find_if(out.reports.begin(), out.reports.end(),
                                 [&](const HidReport& r) { return r.kind == kind && r.id == globals.report_id; });
          if (it == out.reports.end()) {
            HidReport r;
            r.kind = kind;
            r.id = static_cast<std::uint8_t>(globals.report_id);
            r.collection = out.collections.size() - 1;
            out.reports.push_back(r);
            it = out.reports.end() - 1;
          }
          // Each term is at most max_bits (32768) before the sum is taken, so the sum cannot wrap.
          if (bits > max_bits || it->bits + bits > max_bits)
            return fail("a report longer than " + std::to_string(kMaxReportBytes) + " bytes");
          it->bits += static_cast<std::size_t>(bits);
          break;
        }
        default:
          break;  // reserved tags carry nothing this reader needs
      }
      // A Usage names only the collection that follows it directly; after any main item, a
      // collection without its own Usage gets usage 0.
      have_usage = extended_usage = false;
    } else if (type == kTypeGlobal) {
      switch (tag) {
        case kGlobalUsagePage:
          globals.usage_page = value & 0xFFFF;
          break;
        case kGlobalReportSize:
          globals.report_size = value;
          break;
        case kGlobalReportCount:
          globals.report_count = value;
          break;
        case kGlobalReportId:
          // Report IDs run from 1 to 255; 0 is kept to mean that the descriptor numbers no report.
          if (value == 0 || value > 0xFF) return fail("report ID " + std::to_string(value));
          if (unnumbered_field) return fail("a report ID after reports without one");
          globals.report_id = value;
          out.numbered = true;
          break;
        case kGlobalPush:
          // At most kMaxDepth saved sets can be held, so repeated Push items cannot grow memory
          // without limit.
          if (pushed.size() >= kMaxDepth) return fail("pushes nested deeper than " + std::to_string(kMaxDepth));
          pushed.push_back(globals);
          break;
        case kGlobalPop:
          if (pushed.empty()) return fail("a pop without a push");
          globals = pushed.back();
          pushed.pop_back();
          break;
        default:
          break;
      }
    } else if (type == kTypeLocal && tag == kLocalUsage && !have_usage) {
      // The first usage names a collection; a 4-byte usage carries its own page.
      have_usage = true;
      usage = value & 0xFFFF;
      extended_usage = size == 4;
      // The upper 16 bits are used as the page only when the usage had 4 bytes.
      usage_page_of_usage = value >> 16;
    }
    at += 1 + size;
  }
  // A descriptor that ends inside a collection is rejected, even if all its reports were read.
  if (depth != 0) return fail("a collection that is not closed");
  if (out.collections.empty()) return fail("no collection");
  return out;
}

}  // namespace tarn
