#pragma once
// A reader of HID report descriptors: only what it takes to tell which reports a hidraw node
// carries (their kind, report ID and length) and in which top-level collection (usage page and
// usage) each lives. Field values, units and usages inside a report are not kept.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

enum class ReportKind { input, output, feature };
const char* report_kind_name(ReportKind kind);  // "input", "output", "feature"

// The usage page of vendor-defined collections starts here.
inline constexpr unsigned kVendorUsagePage = 0xFF00;

struct HidCollection {
  unsigned usage_page = 0;
  unsigned usage = 0;
  bool vendor() const { return usage_page >= kVendorUsagePage; }
};

// One report as the device sends or takes it. `id` is 0 when the descriptor numbers no report;
// `bytes` is the data after the report ID (the fields' bits rounded up to whole bytes).
struct HidReport {
  ReportKind kind = ReportKind::input;
  std::uint8_t id = 0;
  std::size_t bits = 0;
  std::size_t collection = 0;  // index into ReportDescriptor::collections
  std::size_t bytes() const { return (bits + 7) / 8; }
};

struct ReportDescriptor {
  std::vector<HidCollection> collections;  // top-level (application) collections, in order
  std::vector<HidReport> reports;          // in order of first appearance
  bool numbered = false;                   // the descriptor uses report IDs
};

// The largest descriptor the kernel hands out, and the longest report it moves.
inline constexpr std::size_t kMaxDescriptorBytes = 4096;
inline constexpr std::size_t kMaxReportBytes = 4096;

// Parses a descriptor. Returns nothing and sets `error` (with the byte offset) when the bytes
// are not one: a truncated item, an unbalanced collection or push/pop, a report ID of 0, reports
// with and without IDs mixed, a report longer than kMaxReportBytes, fields outside any collection.
std::optional<ReportDescriptor> parse_report_descriptor(const std::uint8_t* bytes, std::size_t length,
                                                        std::string* error = nullptr);

}  // namespace tarn
