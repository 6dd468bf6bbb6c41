#pragma once
// The handler road of every module: write_route / read_route with the input
// readers (json_body, whole_json_body, query_input, no_input). It stands on
// the HTTP floor so that the frame's own features take the same road.
#include "http/handler_road.hpp"
