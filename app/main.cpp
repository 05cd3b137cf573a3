#include "app/OrvaneConsole.h"

int main(int argc, char** argv)
{
    return ov::OrvaneConsole::run(argc, argv);
}
