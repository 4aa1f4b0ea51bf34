#include "show/form1.h"
