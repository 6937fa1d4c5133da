# Fuzz target: what drivers hand the host HII platform's parsers.
setup_fuzz_target(fuzz_host_hii_parsers hii_parsers_fuzz.cpp LABEL fuzz/host_hii RUNS 20000 MAX_LEN 512
                  CORPUS hii_parsers_corpus)
