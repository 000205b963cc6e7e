/*
 * Hands the command line to torquinal_main, whose result becomes the exit status.
 */
#include "app/program.h"

int main(int argc, char** argv)
{
    return torquinal::torquinal_main(argc, argv);
}
