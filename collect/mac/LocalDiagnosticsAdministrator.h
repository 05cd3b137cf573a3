#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QString>

#include <optional>
#include <stop_token>

// The administrator checks of this machine, read through the helper program
// that ships in the bundle's Contents/Helpers.
namespace ov::LocalDiagnostics {

// Runs the helper and returns the block "Administrator Health Checks", or
// nothing when the user declined the approval prompt. Throws OVError when the
// helper is missing or not executable, did not complete or printed no health
// results; throws Cancelled when `stop` was requested. Blocks for as long as
// the prompt stays open, up to `timeLimit` seconds.
std::optional<DiagnosticBlock> administratorHealth(std::stop_token stop = {}, double timeLimit = 180);

// The block from the helper's marker block: "OV_ADMIN_HEALTH" and four value
// lines (empty lines skipped, later ones ignored). Throws OVError otherwise.
DiagnosticBlock administratorHealthResult(const QString& output);

} // namespace ov::LocalDiagnostics
