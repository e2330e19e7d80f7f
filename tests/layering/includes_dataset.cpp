// Compiled only by the layering tests: builds where the dataset layer is visible.
#include "platform/dataset/field.h"
