// Makes any use of the C and C++ library's clocks, random numbers and
// sleeps an error in the show's own files: the run time's virtual or real
// clock and its one seeded generator must stay the show's only sources of
// time and chance, and only OsCalls::Sleep may pause it.
//
// Include it after every other header of the file. A poisoned name is
// refused inside any standard header read after it too (<algorithm> uses
// rand, <chrono>, <sstream> and <iostream> use time, <thread> reaches sleep
// through <unistd.h>), and a member of one of these names is refused as
// well.
#pragma once

#pragma GCC poison rand srand rand_r random srandom drand48 erand48 lrand48 nrand48 mrand48
#pragma GCC poison random_device mt19937 mt19937_64 minstd_rand default_random_engine
#pragma GCC poison time clock difftime mktime localtime localtime_r gmtime gmtime_r ctime asctime
#pragma GCC poison strftime timespec_get clock_gettime gettimeofday
#pragma GCC poison system_clock steady_clock high_resolution_clock
#pragma GCC poison sleep usleep nanosleep clock_nanosleep sleep_for sleep_until
