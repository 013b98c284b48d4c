/*
 * Entry point that hands argc and argv to AfxWinMain and returns its result.
 */
#include "platform/ui/winapp.h"

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
