#include "programs/startup.h"

#include "db/index.h"
#include "db/table.h"
#include "forms/fields.h"
#include "kernel/kernel.h"
#include "screen/msgbox.h"
#include "screen/picklist.h"
#include "screen/sayget.h"
#include "screen/sqz.h"

namespace programs {

void InitModules(void (*memoLayer)()) {
  kernel::CoreInit();
  kernel::PrnStatInit();
  db::DbfInit();
  db::Index4Init();
  screen::SayGetInit();
  screen::ScreenModuleInit();
  if (memoLayer) memoLayer();
  screen::PickerInit();
  screen::MsgBoxInit();
  kernel::DateModuleInit();
  forms::Field_Init();
}

}  // namespace programs
