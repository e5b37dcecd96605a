// Program entry of the Tinkra console.
#include <cstdio>

int main()
{
    std::printf("Tinkra\n");
    return 1;
}
