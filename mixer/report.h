// The mixer device information report, "mixerinfo.txt": every destination,
// source and control of the mixer that discovery walks, with the items of
// the destinations' list controls. Discovery calls these operations in walk
// order; each writes its block at once (lines end with CR LF).
#pragma once

#include <cstdint>

#include "platform/multimedia.h"

// Starts a new report (it replaces the earlier one once flushed or closed)
// and writes its head.
void OpenMixerReport(const MIXERCAPS& caps);
// The block of destination `index`, from its line information.
void WriteDestinationBlock(std::uint32_t index, const MIXERLINE& line);
// The block of control `index` of the line being walked.
void WriteControlBlock(std::uint32_t index, const MIXERCONTROL& control);
// The block of source `index` of the destination being walked.
void WriteSourceBlock(std::uint32_t index, const MIXERLINE& line);

// The items of a destination's list control: the head line, the detail
// lines of a control that is not uniform, one entry per item and channel
// (its name and the value read), and the closing line.
void WriteItemsHead();
void WriteItemsDetails(DWORD channels, DWORD multipleItems);
void WriteItemEntry(const MIXERCONTROLDETAILS_LISTTEXT& text, LONG value);
void WriteItemsEnd();

// Puts every line written so far in the report's place (until then the
// earlier report stands); the report stays open. Discovery calls it when it
// stops on a failure.
void FlushMixerReport();
// Finishes the report and closes the file.
void CloseMixerReport();
