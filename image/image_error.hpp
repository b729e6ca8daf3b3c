// The one error type of the image build.
#pragma once

#include <stdexcept>
#include <string>

namespace dravlin::image {

// A refusal or a failure of the image build. what() is a complete message for the user: what was
// wrong and what to do about it.
class ImageError : public std::runtime_error {
 public:
  explicit ImageError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace dravlin::image
