// Asio's non-template definitions, compiled once for every library and program that uses Asio.
#include <asio/impl/src.hpp>
