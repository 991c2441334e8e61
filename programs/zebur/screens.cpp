/*
 * Lets start-up reach the screen data through internal.h alone, by reference.
 */
#include "programs/zebur/internal.h"
#include "zebur_screens.h"

namespace zebur {

const screen::LinkedLibrary& ScreenLibrary() { return ScreenLibraryData; }

}  // namespace zebur
