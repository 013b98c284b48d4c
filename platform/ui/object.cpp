/*
 * Defines CObject's class record, the end of every base-class chain.
 */
#include "platform/ui/object.h"

const CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
