#pragma once

// The two definition blocks that the symbol library publishes whole, as
// they stand in every file that uses them: the tests of the library and of
// the ASCII graphics writer check against the same texts.
namespace carvelin::published_blocks {

inline constexpr const char* kDry10 =
    "symdef\r\n"
    "dry10.sym\r\n"
    "-0.0819645 -0.0839303 0.0860028 0.0827348\r\n"
    "poly\r\n"
    "0 1 0 0 1 0 1 0 24\r\n"
    "0.0430346 -0.000597715\r\n"
    "0.0416145 0.0101864\r\n"
    "0.0374522 0.0202355\r\n"
    "0.0308309 0.0288649\r\n"
    "0.0222015 0.0354865\r\n"
    "0.0121522 0.0396488\r\n"
    "0.00136805 0.0410686\r\n"
    "-0.00941563 0.0396488\r\n"
    "-0.019465 0.0354865\r\n"
    "-0.0280943 0.0288649\r\n"
    "-0.0347157 0.0202355\r\n"
    "-0.0388784 0.0101864\r\n"
    "-0.040298 -0.000597715\r\n"
    "-0.0388784 -0.0113816\r\n"
    "-0.0347157 -0.0214307\r\n"
    "-0.0280943 -0.0300601\r\n"
    "-0.019465 -0.0366817\r\n"
    "-0.00941563 -0.0408442\r\n"
    "0.00136805 -0.042264\r\n"
    "0.0121522 -0.0408442\r\n"
    "0.0222015 -0.0366817\r\n"
    "0.0308309 -0.0300601\r\n"
    "0.0374522 -0.0214307\r\n"
    "0.0416145 -0.0113816\r\n"
    "line\r\n"
    "0 1 0 0.0443363 0.000704527 0.0860028 0.000704527\r\n"
    "line\r\n"
    "0 1 0 -0.0819645 -0.000597715 -0.040298 -0.000597715\r\n"
    "line\r\n"
    "0 1 0 0.00136805 0.0410686 0.00136805 0.0827348\r\n"
    "line\r\n"
    "0 1 0 0.00136805 -0.0839303 0.00136805 -0.042264\r\n"
    "enddef\r\n";

inline constexpr const char* kInject10 =
    "symdef\r\n"
    "inject10.sym\r\n"
    "-0.108231 -0.0645032 0.108231 0.122958\r\n"
    "arc\r\n"
    "1 1 0 0 -0.00201607 0.0501558 0 6.28318548\r\n"
    "line\r\n"
    "1 1 0 0.108231 -0.0645032 0 0.122958\r\n"
    "line\r\n"
    "1 1 0 -0.108231 -0.0645027 0.108231 -0.0645032\r\n"
    "line\r\n"
    "1 1 0 0 0.122958 -0.108231 -0.0645027\r\n"
    "enddef\r\n";

}  // namespace carvelin::published_blocks
