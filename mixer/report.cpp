/*
 * Builds the text report of the mixer walk, one labelled line at a time, into a single file object
 * shared by the functions below. InitializeMixer opens the report once the device capabilities are
 * known, then writes a block for each destination, source and control in the order it meets them,
 * so the layout follows the walk. Text passes through the Line helpers, which end it with CR LF. A
 * failed walk publishes what is there so far, and a completed one closes the report.
 */
#include "mixer/report.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "mixer/diagnostic_file.h"
#include "mixer/vocabulary.h"

namespace {

constexpr const char* kReportName = "mixerinfo.txt";
constexpr std::string_view kEndOfLine = "\r\n";
constexpr std::string_view kDestinationRule = "================================";
constexpr std::string_view kControlRule = "    ---------------------------";
constexpr std::string_view kSourceRule = "  ---------------------------";
constexpr std::string_view kItemsRule = "    ---------- Items on each channel ----------";

// One buffered file for the whole walk: a mixer may have a great many
// controls, and each block is several short lines.
std::unique_ptr<DiagnosticFile> file;

// The report's stream; before the report is opened, one that takes nothing.
std::ostream& Report() {
  // A stream without a buffer is in a bad state from the start, so it drops each insertion and
  // callers need no null check.
  static std::ostream nowhere(nullptr);
  return file != nullptr ? *file : nowhere;
}

void Line(std::string_view text = {}) { Report() << text << kEndOfLine; }

void Line(std::string_view label, std::string_view value) {
  Report() << label << value << kEndOfLine;
}

// Counts, indexes and bounds: the field read as a signed 32-bit number.
void Line(std::string_view label, DWORD value) {
  // A count above 2147483647 comes out negative: 0xFFFFFFFF is written as -1.
  Report() << label << static_cast<std::int32_t>(value) << kEndOfLine;
}

void Line(std::string_view label, LONG value) { Report() << label << value << kEndOfLine; }

// Line and control IDs: the field read as an unsigned number.
void IdLine(std::string_view label, DWORD id) {
  // A double holds each 32-bit value exactly, and the cast to 64 bits keeps the output a whole
  // number: 0xFFFF0000 is written as 4294901760, not -65536.
  const double unsignedId = UnsignedToDouble(static_cast<std::int32_t>(id));
  Report() << label << static_cast<std::int64_t>(unsignedId) << kEndOfLine;
}

}  // namespace

void OpenMixerReport(const MIXERCAPS& caps) {
  // Finishes a report still open from an earlier walk before its object is replaced.
  CloseMixerReport();
  file = std::make_unique<DiagnosticFile>(kReportName, /*append=*/false);
  Line("========== MIXER DEVICE INFORMATION ==========");
  Line();
  Line("Number of destination lines: ", caps.cDestinations);
  Line();
}

void WriteDestinationBlock(std::uint32_t index, const MIXERLINE& line) {
  Line(kDestinationRule);
  Line("Destination Line Index: ", index);
  Line(kDestinationRule);
  IdLine("Line ID: ", line.dwLineID);
  Line("Status: ", LineStatusName(line.fdwLine));
  Line("Channels: ", line.cChannels);
  Line("Connections: ", line.cConnections);
  Line("Controls: ", line.cControls);
  Line("Component Type: ", ComponentTypeName(line.dwComponentType));
  Line("Name: ", NameFieldText(line.szName));
  Line(kControlRule);
}

void WriteControlBlock(std::uint32_t index, const MIXERCONTROL& control) {
  Line("    Control Index: ", index);
  IdLine("    Control ID: ", control.dwControlID);
  Line("    Control Type: ", ControlTypeName(control.dwControlType));
  Line("    Control Flag: ", ControlFlagsName(control.fdwControl));
  // The class is part of the type code, so it is masked out of dwControlType rather than read from
  // a field of its own.
  Line("    Control Class: ", ControlClassName(control.dwControlType & MIXERCONTROL_CT_CLASS_MASK));
  Line("    Items: ", control.cMultipleItems);
  Line("    Minimum: ", control.Bounds.lMinimum);
  Line("    Maximum: ", control.Bounds.lMaximum);
  Line("    Steps: ", control.Metrics.cSteps);
  Line("    Name: ", NameFieldText(control.szName));
  Line(kControlRule);
}

void WriteSourceBlock(std::uint32_t index, const MIXERLINE& line) {
  Line("  Source Line Index: ", index);
  IdLine("  Line ID: ", line.dwLineID);
  Line("  Channels: ", line.cChannels);
  Line("  Controls: ", line.cControls);
  Line("  Component Type: ", ComponentTypeName(line.dwComponentType));
  Line("  Name: ", NameFieldText(line.szName));
  Line(kSourceRule);
}

void WriteItemsHead() { Line(kItemsRule); }

void WriteItemsDetails(DWORD channels, DWORD multipleItems) {
  Line("mixControlDetails.cChannels=", channels);
  Line("mixControlDetails.cbDetails=", SIZEOF_MIXERCONTROLDETAILS_LISTTEXT);
  Line("mixControlDetails.item=", multipleItems);
}

// SelectListItems passes the value it read from the device, so a microphone item it is about to
// switch on still shows its earlier state. A value of 1 is written as " 1 " and -1 as "-1 ".
void WriteItemEntry(const MIXERCONTROLDETAILS_LISTTEXT& text, LONG value) {
  Line(NameFieldText(text.szName));
  // A number stands between a sign position (a blank, or the minus sign)
  // and one trailing blank.
  Report() << (value < 0 ? "" : " ") << value << ' ' << kEndOfLine;
}

// Not reached when reading the item values fails, so such a report has the opening rule alone.
void WriteItemsEnd() { Line(kItemsRule); }

// Does nothing when the walk fails before the report is opened, for instance when there is no
// mixer device.
void FlushMixerReport() {
  if (file != nullptr && file->is_open() && !file->publish())
    ReportDiagnosticWriteFailure(kReportName);
}

void CloseMixerReport() {
  if (file == nullptr) return;
  file->finish();
  file.reset();
}
