/*
 * Joins a marker and the report's canonical JSON into one string, then writes it with its newline
 * in one fwrite and flushes.
 */
#include "presentation/qa/qa_report_line.hpp"

namespace qv {

std::string QaReportLine::format(std::string_view marker, const Json& report) {
    std::string line(marker);
    line += ' ';
    line += JsonText::canonical(report);
    return line;
}

void QaReportLine::print(std::string_view marker, const Json& report, std::FILE* out) {
    const std::string line = format(marker, report) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

}  // namespace qv
