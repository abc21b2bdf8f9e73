/*
 * Runs the command: parses the arguments, chooses a kernel set and hands both to the test run,
 * whose result becomes the exit status. Requests for text end early, and a usage error or an
 * unusable kernel name exits with 2 before a test starts.
 */
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <unistd.h>

#include "cache_size.h"
#include "cpus.h"
#include "kernels.h"
#include "options.h"
#include "output.h"
#include "runs.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());

    // An empty CPU list still counts as one, so the thread limit is never zero.
    const std::size_t cpus = std::max<std::size_t>(1, korvanis::usable_cpus().size());
    const korvanis::parse_result parsed = korvanis::parse_options(argc, argv, {cpus, korvanis::last_level_cache()});
    if (const auto* info = std::get_if<korvanis::info_request>(&parsed)) {
        korvanis::checked_output out(STDOUT_FILENO, "the text to standard output", std::cerr);
        out << info->text;
        return out.send() ? 0 : 1;
    }
    if (const auto* error = std::get_if<korvanis::usage_error>(&parsed)) {
        std::cerr << "korvanis: " << error->message << '\n';
        return 2;
    }
    // Looked up after the options, so --help works whatever the variable holds.
    const auto kernels = korvanis::select_kernels(std::getenv("KORVANIS_KERNELS"));
    if (const auto* error = std::get_if<std::string>(&kernels)) {
        std::cerr << "korvanis: " << *error << '\n';
        return 2;
    }
    korvanis::checked_output out(STDOUT_FILENO, "the results to standard output", std::cerr);
    return korvanis::run_test(std::get<korvanis::run_options>(parsed), *std::get<const korvanis::kernel_table*>(kernels),
                              out, std::cerr);
}
