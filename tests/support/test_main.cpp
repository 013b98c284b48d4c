// Every suite runs with a QApplication on Qt's offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

// ThreadSanitizer: Qt's libraries are not instrumented and their threads
// (image and text work in Qt's own pool) synchronise through futexes that the
// sanitizer cannot see. Memory calls made from inside those libraries are left
// unchecked, so what it reports is about our own code. Unused in other builds.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
