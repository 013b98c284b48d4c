/*
 * Hands out the box-description table by reference, as this translation unit sees it.
 */
#include "support/mp4_model_probe.h"

#include "mp4/Mp4Model.h"

const std::map<std::string, std::string>& Mp4ProbeBoxDescriptions()
{
    return g_boxDescriptions;
}
