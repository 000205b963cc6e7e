#include "app/program.h"

#include <iostream>

namespace torquinal {

int torquinal_main(int, char**)
{
    std::cout << "Torquinal\n";
    return 0;
}

}  // namespace torquinal
