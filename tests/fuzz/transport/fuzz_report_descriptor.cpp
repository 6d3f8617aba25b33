// Arbitrary bytes as the report descriptors of one or two hidraw nodes: never a crash; what the
// reader gives holds together, and every node and report ID chosen is one a descriptor shows.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "transport/hid_transport.hpp"
#include "transport/report_descriptor.hpp"

namespace {

void check(const tarn::ReportDescriptor& d) {
  for (std::size_t i = 0; i < d.reports.size(); ++i) {
    const auto& r = d.reports[i];
    if (r.collection >= d.collections.size()) std::abort();
    if (r.bytes() > tarn::kMaxReportBytes) std::abort();
    if (d.numbered != (r.id != 0)) std::abort();
    for (std::size_t j = 0; j < i; ++j)
      if (d.reports[j].kind == r.kind && d.reports[j].id == r.id) std::abort();
  }
}

// The route names a node of `nodes` whose descriptor has a report of that kind, ID and size.
void check_route(const tarn::HidRoute& route, const std::vector<tarn::HidNodeInfo>& nodes, tarn::ReportKind kind,
                 std::size_t bytes, bool exact) {
  if (!route.found()) return;
  for (const auto& n : nodes) {
    if (n.path != route.path || !n.parsed) continue;
    for (const auto& r : n.parsed->reports)
      if (r.kind == kind && r.id == route.report_id && (exact ? r.bytes() == bytes : r.bytes() >= bytes)) return;
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte splits the rest into two nodes' descriptors (all of it to the first when
  // the split is past the end).
  const std::size_t split = size ? std::min<std::size_t>(data[0], size - 1) : 0;
  const std::uint8_t* rest = size ? data + 1 : data;
  const std::size_t rest_size = size ? size - 1 : 0;
  std::vector<tarn::HidNodeInfo> nodes(2);
  nodes[0].descriptor.emplace(rest, rest + split);
  nodes[1].descriptor.emplace(rest + split, rest + rest_size);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    auto& n = nodes[i];
    n.path = "/dev/hidraw" + std::to_string(i);
    n.ours = true;
    n.interface_number = static_cast<int>(i);
    std::string error;
    n.parsed = tarn::parse_report_descriptor(n.descriptor->data(), n.descriptor->size(), &error);
    if (n.parsed) check(*n.parsed);
    if (!n.parsed && error.empty()) std::abort();
  }
  const tarn::HidRoutes routes = tarn::choose_routes(nodes);
  if (routes.from_descriptors) {
    check_route(routes.feature, nodes, tarn::ReportKind::feature, tarn::kReportSize, true);
    check_route(routes.output, nodes, tarn::ReportKind::output, tarn::kChunkSize, true);
    check_route(routes.events, nodes, tarn::ReportKind::input, 2, false);
  } else if (routes.feature.report_id || routes.output.report_id || routes.events.report_id) {
    std::abort();  // the choice of old never numbers reports
  }
  return 0;
}
