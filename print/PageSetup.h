#pragma once

#include "print/PageLayout.h"

namespace corla {

/// The four margins of section "PageSetup" (hundredths of a millimetre, 1000 when missing);
/// a negative value reads as 0.
CPageMargins ReadPageMargins();

/// Writes the four margins; false when the settings file could not be written.
bool WritePageMargins(const CPageMargins& margins);

} // namespace corla
