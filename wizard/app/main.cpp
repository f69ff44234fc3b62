#include <cstdio>

int main()
{
    std::puts("Version 8.0 Build 49");
    return 0;
}
