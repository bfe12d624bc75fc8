#include "automation/indesign_connector.h"
