#include "automations/core/AutomationListModel.h"
