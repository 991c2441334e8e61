/*
 * Hands out the linked screen library data by read-only reference.
 */
#include "mokta_screens.h"
#include "programs/mokta/internal.h"

namespace mokta {

const screen::LinkedLibrary &ScreenLibrary() { return ScreenLibraryData; }

}  // namespace mokta
