#include <clocale>
#include <iostream>
#include <locale>

#include "kernels.h"
#include "options.h"
#include "runs.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());

    const korvanis::parse_result parsed = korvanis::parse_options(argc, argv);
    if (std::holds_alternative<korvanis::help_request>(parsed)) {
        std::cout << korvanis::usage_text();
        return 0;
    }
    if (const auto* error = std::get_if<korvanis::usage_error>(&parsed)) {
        std::cerr << "korvanis: " << error->message << '\n';
        return 2;
    }
    const korvanis::kernel_table& kernels = korvanis::select_kernels();
    return korvanis::run_test(std::get<korvanis::run_options>(parsed), kernels, std::cout, std::cerr);
}
