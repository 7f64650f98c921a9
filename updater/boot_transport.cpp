/*
 * Cuts a frame into fixed-size blocks: 70 bytes become two reports, the second with 6 frame bytes
 * and 58 of padding; an empty frame gives none.
 */
#include "updater/boot_transport.h"

#include <algorithm>

namespace nerim::updater {

std::vector<Report> splitIntoReports(std::span<const std::uint8_t> frame) {
    std::vector<Report> reports;
    for (std::size_t at = 0; at < frame.size(); at += kReportSize) {
        Report report;
        report.fill(0xFF);
        const std::size_t n = std::min(kReportSize, frame.size() - at);
        std::copy_n(frame.begin() + at, n, report.begin());
        reports.push_back(report);
    }
    return reports;
}

}  // namespace nerim::updater
