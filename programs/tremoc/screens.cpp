/*
 * Gives TREMOC's other parts their linked screens through one accessor.
 */
#include "programs/tremoc/internal.h"
#include "tremoc_screens.h"

namespace tremoc {

const screen::LinkedLibrary &ScreenLibrary() { return ScreenLibraryData; }

}  // namespace tremoc
