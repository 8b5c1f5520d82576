// A value or the error that stopped it: how every fallible operation of the library answers.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace moq_lite {

// Only named here, as the default error type. A Result holds its error by value, so Error must be
// complete wherever a Result<T> is instantiated.
class Error;

// Wraps an error where a bare one would be ambiguous (a result whose value and error types convert).
template <class E> struct Failure {
	E error;
};
// The argument is decayed, so the wrapper owns its error: an lvalue is copied in, an rvalue moved.
template <class E> Failure<std::decay_t<E>> failure(E &&error)
{
	return {std::forward<E>(error)};
}

template <class T, class E = Error> class [[nodiscard]] Result {
      public:
	using Value = T;
	using ErrorType = E;

	// Takes a bare value only where it cannot be meant as an error. For Result<int, long> an int
	// is the value, being exactly T, while a long fits both types and matches neither bare
	// constructor, so it must come through failure().
	template <class U = T>
	requires std::is_constructible_v<T, U &&> &&(!std::is_same_v<std::remove_cvref_t<U>, Result>)&&(
		!std::is_constructible_v<E, U &&> || std::is_same_v<std::remove_cvref_t<U>, T>)Result(U &&value)
	    : state_(std::in_place_index<0>, std::forward<U>(value))
	{
	}
	template <class U = E>
	requires std::is_constructible_v<E, U &&> &&
		(!std::is_same_v<std::remove_cvref_t<U>, Result>)&&(!std::is_constructible_v<T, U &&>)Result(U &&error)
	    : state_(std::in_place_index<1>, std::forward<U>(error))
	{
	}
	// Builds the error even where T and E are the same type, since the index and not the type
	// picks the alternative.
	template <class F>
	requires std::is_constructible_v<E, F &&> Result(Failure<F> failed)
	    : state_(std::in_place_index<1>, std::move(failed.error))
	{
	}
	// A result of another kind whose value and error both convert (a decoder's result into a session's).
	template <class U, class F>
	requires(!std::is_same_v<Result<U, F>, Result>) &&
		std::is_constructible_v<T, U &&> &&std::is_constructible_v<E, F &&> Result(Result<U, F> other)
	    : state_(other.ok() ? State(std::in_place_index<0>, std::move(other).value())
				: State(std::in_place_index<1>, std::move(other).error()))
	{
	}

	bool ok() const { return state_.index() == 0; }
	explicit operator bool() const { return ok(); }

	// Needs ok(): the assert stops a debug build, and with NDEBUG std::get throws
	// std::bad_variant_access.
	T &value() &
	{
		assert(ok());
		return std::get<0>(state_);
	}
	const T &value() const &
	{
		assert(ok());
		return std::get<0>(state_);
	}
	// The reference points into this result and nothing moves until the caller takes it, so it
	// must not outlive the result.
	T &&value() &&
	{
		assert(ok());
		return std::get<0>(std::move(state_));
	}
	E &error() &
	{
		assert(!ok());
		return std::get<1>(state_);
	}
	const E &error() const &
	{
		assert(!ok());
		return std::get<1>(state_);
	}
	E &&error() &&
	{
		assert(!ok());
		return std::get<1>(std::move(state_));
	}

	T &operator*() & { return value(); }
	const T &operator*() const & { return value(); }
	T &&operator*() && { return std::move(*this).value(); }
	T *operator->() { return &value(); }
	const T *operator->() const { return &value(); }

      private:
	using State = std::variant<T, E>;
	// Index 0 is the value, 1 the error. A moved-from result keeps its index, so ok() still
	// answers as before.
	State state_;
};

// Success carries nothing; only the error is worth holding.
template <class E> class [[nodiscard]] Result<void, E> {
      public:
	using Value = void;
	using ErrorType = E;

	Result() = default;
	template <class U = E>
	requires std::is_constructible_v<E, U &&> &&(!std::is_same_v<std::remove_cvref_t<U>, Result>)Result(U &&error)
	    : error_(std::forward<U>(error))
	{
	}
	template <class F>
	requires std::is_constructible_v<E, F &&> Result(Failure<F> failed) : error_(std::move(failed.error)) {}
	// Equal error types are left to the ordinary copy and move; a success of the other kind leaves
	// error_ empty.
	template <class F>
	requires(!std::is_same_v<F, E>) && std::is_constructible_v<E, F &&> Result(Result<void, F> other)
	{
		if (!other.ok())
			error_.emplace(std::move(other).error());
	}

	bool ok() const { return !error_.has_value(); }
	explicit operator bool() const { return ok(); }

	E &error() &
	{
		assert(!ok());
		return *error_;
	}
	const E &error() const &
	{
		assert(!ok());
		return *error_;
	}
	E &&error() &&
	{
		assert(!ok());
		return std::move(*error_);
	}

      private:
	// Empty means success, so a default-constructed result is one.
	std::optional<E> error_;
};

} // namespace moq_lite
