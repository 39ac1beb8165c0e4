"""What scan.log's records look like, for the tests that read them."""
import datetime


def minute_stamps(before, after):
    """Every "Date :" line a record written between two moments can carry:
    one for each minute from `before`'s to `after`'s, both included."""
    minute = before.replace(second=0, microsecond=0)
    stamps = set()
    while minute <= after:
        stamps.add(f"Date :{minute.month}/{minute.day}/{minute.year} {minute.hour}:{minute.minute}")
        minute += datetime.timedelta(minutes=1)
    return stamps
