// Explanations and summaries carried from one process to another as bytes: a comparison
// replays its second configuration in a process of its own, which hands back what it did
// event by event and its summary at the end. Both processes replay the same events, so an
// explanation travels without its event, which the reader has already.
#pragma once

#include "host/explain/explanation.h"
#include "host/explain/run_summary.h"

#include <QDataStream>

// Writes the event's place and type (to check that the reader is at the same event), the
// actions, and the log lines when `withLog`.
void writeExplanation(QDataStream &out, const EventExplanation &explanation, bool withLog);
// Reads what writeExplanation wrote for `event`. False when the stream ended or broke, or
// holds another event.
bool readExplanation(QDataStream &in, const EventDescription &event, EventExplanation *explanation);

void writeSummary(QDataStream &out, const RunSummary &summary);
// False when the stream ended or broke.
bool readSummary(QDataStream &in, RunSummary *summary);
