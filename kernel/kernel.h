// The kernel: error path, settings and country, hook table, key waiting,
// dates and times, printer-status device.
#pragma once
#include "kernel/dates.h"
#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/keys.h"
#include "kernel/printdev.h"
#include "kernel/settings.h"
