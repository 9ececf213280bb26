// What the demo team says: templates per channel, filled from small lists, so that three thousand
// messages read like a team's week rather than a loop of the same lines.

type Rand = () => number;

const SLOTS: Record<string, string[]> = {
  feature: ["the sign-in screen", "file uploads", "the inbox", "voice notes", "the board view", "dark mode", "search", "the tray menu", "thread replies", "the member list", "notifications", "the settings page", "link previews", "the channel switcher"],
  day: ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "tomorrow", "next week", "this afternoon"],
  time: ["9:30", "10:00", "11:15", "13:30", "14:00", "15:45", "16:30"],
  place: ["the big meeting room", "the rooftop", "the café downstairs", "room 3B", "the kitchen"],
  client: ["Mekong Freight", "Angkor Clinics", "Lotus Hotels", "Riverside Schools", "Tonle Energy"],
  food: ["noodle soup", "fried rice", "the new curry place", "banh mi", "dumplings", "salads"],
  num: ["2", "3", "4", "5", "7", "12", "15", "20"],
  ticket: ["HAL-214", "HAL-231", "HAL-238", "HAL-245", "HAL-252", "HAL-260", "HAL-267"],
  version: ["1.1.12", "1.1.13", "1.1.14", "1.2.0-beta.1"],
  thing: ["the projector", "the staging server", "the test phones", "the VPN", "the printer", "the shared drive"],
  colour: ["warmer", "darker", "lighter", "calmer", "bolder"],
};

const TEMPLATES: Record<string, string[]> = {
  general: [
    "Good morning! Stand-up in ten minutes.", "Morning all, I'm working from home {day}.", "Who's in for {food} at lunch?",
    "Reminder: all-hands {day} at {time} in {place}.", "{thing} is acting up again, has anyone restarted it?",
    "The {client} visit moved to {day} at {time}.", "Heads up: I'll be offline from {time} for a dentist appointment.",
    "Thanks everyone for a great week 🙌", "Can someone let the courier in? I'm stuck on a call.",
    "Quick poll: team dinner {day} or next week?", "Please fill in the time sheets before {day}.",
    "Wi-Fi on the third floor is back.", "New starter joining {day}, please say hi!", "Happy Friday, everyone!",
    "I left my charger in {place}, if anyone sees it 🙏", "Don't forget the fire drill at {time}.",
    "Office closes early {day} for the holiday.", "Coffee machine is fixed ☕", "The {client} contract is signed 🎉",
    "Parking is full today, street parking works.", "Does anyone have a spare HDMI adapter?",
  ],
  engineering: [
    "Build {version} is on staging, please give it a spin.", "Can someone review my pull request for {feature}?",
    "CI is red on main, looking into it.", "Fixed: {ticket} (crash when {feature} opens offline).",
    "`npm test` passes locally but times out in CI, anyone seen that?", "I'm bumping the WebKit version on the build machines {day}.",
    "Release {version} goes out {day} if QA signs off.", "Heads up: the database migration for {feature} runs tonight.",
    "Profiling {feature}: start-up went from 900 ms to 610 ms.", "Filed {ticket} for the reconnect loop after sleep.",
    "The socket reconnect back-off now caps at 30 s.", "Who owns {ticket}? It's been in review for {num} days.",
    "Pairing on {feature} at {time}, anyone welcome.", "Merged the cache fix, please rebase.",
    "Staging is down for {num} minutes while I rotate certificates.", "Crash reports are down {num}% since {version} 🎉",
    "Flaky test in the uploads suite again, quarantining it.", "I'd like a second pair of eyes on the updater signature check.",
    "Code freeze for {version} starts {day} at {time}.", "Added metrics for {feature}; dashboard link in the pinned message.",
    "Memory at start-up is {num} MB lower after dropping unused fonts.",
  ],
  design: [
    "New mock-ups for {feature} are in the folder.", "Feedback from {client}: they want the headers {colour}.",
    "I tried a {colour} palette for {feature}, thoughts?", "Icon set v{num} uploaded.",
    "Usability test {day} at {time}: {num} participants confirmed.", "The empty states need copy, can someone from product help?",
    "Spacing on {feature} is off by a few pixels in dark mode.", "Updated the typography scale, please use the new tokens.",
    "Can we drop the gradient on {feature}? It looks busy on small screens.", "Prototype for {feature} is clickable now.",
    "Accessibility pass: contrast fixed on {num} screens.", "I'll present the onboarding flow {day}.",
    "Shared the screenshots from the {client} session.", "Which illustration do you prefer for the empty inbox?",
  ],
  random: [
    "Look at this sunset from the rooftop 🌅", "Anyone watching the match tonight?", "Recommendations for a weekend trip?",
    "The cat from downstairs visited again 🐈", "I made too many cookies, they're in the kitchen.", "Rain again 🌧️",
    "Podcast tip: the one about old computers is great.", "Who left the plant on my desk? I love it 🪴",
    "Karaoke {day}?", "Best {food} in town, go.", "Found a great café near {place}.",
  ],
  announcements: [
    "Quarterly review {day} at {time}; slides are pinned.", "Welcome our new teammates joining this month!",
    "Office hours change {day}: we open at 8:00.", "Release {version} is out. Thank you all!",
    "Security reminder: update your phones and laptops this week.", "The {client} project kicks off {day}.",
  ],
  direct: [
    "Do you have five minutes?", "Can you send me the numbers for {client}?", "Running {num} minutes late, sorry!",
    "Thanks for covering for me earlier.", "Lunch {day}? {food}?", "Did you see my comment on {ticket}?",
    "I'll call you after {time}.", "Could you look at {feature} before the demo?", "Sent you the file.",
    "Are you joining the {client} call?", "Got it, thanks!", "Let's sync {day} at {time}.", "How did the meeting go?",
  ],
};

const REPLIES = [
  "Agreed.", "On it.", "Done 👍", "Let me check and get back to you.", "Looks good to me.", "Can you share a screenshot?",
  "Fixed in the latest build.", "+1", "I can take this one.", "Not sure, let's ask {person}.", "That works for me.",
  "Good catch!", "Let's discuss at stand-up.", "I'll have it by {day}.", "Same here.", "Thanks, that fixed it!",
  "Which version are you on?", "Sounds good, {time} it is.", "Could we do {day} instead?", "Nice work 👏",
];

const MENTION_LINES = [
  "can you take a look when you have a minute?", "could you approve the budget for {client}?", "do you have the slides for {day}?",
  "you're presenting {feature} {day}, right?", "need your sign-off on {ticket}.", "the {client} folks asked for you.",
  "can we move our 1:1 to {time}?", "thoughts on the {colour} palette?",
];

export function fill(template: string, rand: Rand, people: string[]): string {
  return template.replace(/\{(\w+)\}/g, (_, slot: string) => {
    const list = slot === "person" ? people : SLOTS[slot];
    return list ? list[Math.floor(rand() * list.length)]! : slot;
  });
}

export function channelLine(topic: string, rand: Rand, people: string[]): string {
  const list = TEMPLATES[topic] ?? TEMPLATES.general!;
  return fill(list[Math.floor(rand() * list.length)]!, rand, people);
}

export function replyLine(rand: Rand, people: string[]): string {
  return fill(REPLIES[Math.floor(rand() * REPLIES.length)]!, rand, people);
}

/** "@Name " followed by a request; the mention covers "@Name". */
export function mentionLine(name: string, rand: Rand, people: string[]): { content: string; length: number } {
  const rest = fill(MENTION_LINES[Math.floor(rand() * MENTION_LINES.length)]!, rand, people);
  return { content: `@${name} ${rest}`, length: name.length + 1 };
}
